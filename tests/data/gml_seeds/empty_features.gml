<?xml version="1.0"?>
<osgb:FeatureCollection><osgb:CartographicText><osgb:height>nan</osgb:height><osgb:orientation>inf</osgb:orientation><gml:coordinates>1,2</gml:coordinates></osgb:CartographicText><osgb:TopographicArea></osgb:TopographicArea><osgb:TopographicLine><gml:coordinates></gml:coordinates></osgb:TopographicLine>
