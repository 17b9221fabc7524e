<?xml version="1.0" encoding="UTF-8"?>
<osgb:FeatureCollection xmlns:osgb="http://example.org/xml/namespaces/osgb" xmlns:gml="http://www.opengis.net/gml" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://example.org/xml/namespaces/osgb http://example.org/xml/schema/OSDNFFeatures.xsd" fid="GDS-58096-1">
<gml:description>Hand-written test tile</gml:description>
<gml:boundedBy><gml:null>unknown</gml:null></gml:boundedBy>
<osgb:topographicMember>
<osgb:TopographicArea fid="osgb1000000000001">
<osgb:featureCode>10021</osgb:featureCode>
<osgb:version>3</osgb:version>
<osgb:theme>Buildings</osgb:theme>
<osgb:calculatedAreaValue>88.5</osgb:calculatedAreaValue>
<osgb:descriptiveGroup>Building</osgb:descriptiveGroup>
<osgb:make>Manmade</osgb:make>
<osgb:physicalLevel>50</osgb:physicalLevel>
<osgb:polygon>
<gml:Polygon srsName="osgb:BNG">
<gml:outerBoundaryIs>
<gml:LinearRing>
<gml:coordinates>530000.000,180000.000 530020.000,180000.000
	530020.000,180020.000 530000.000,180020.000 530000.000,180000.000</gml:coordinates>
</gml:LinearRing>
</gml:outerBoundaryIs>
<gml:innerBoundaryIs>
<gml:LinearRing>
<gml:coordinates>530002.000,180002.000 530002.000,180004.000 530004.000,180004.000 530004.000,180002.000 530002.000,180002.000</gml:coordinates>
</gml:LinearRing>
</gml:innerBoundaryIs>
<gml:innerBoundaryIs>
<gml:LinearRing>
<gml:coordinates>530010.500,180010.500 530010.500,180012.500 530012.500,180012.500 530012.500,180010.500 530010.500,180010.500</gml:coordinates>
</gml:LinearRing>
</gml:innerBoundaryIs>
</gml:Polygon>
</osgb:polygon>
</osgb:TopographicArea>
</osgb:topographicMember>
<osgb:topographicMember>
<osgb:TopographicArea fid="osgb1000000000002">
<osgb:featureCode>10053</osgb:featureCode>
<osgb:version>1</osgb:version>
<osgb:theme>Land</osgb:theme>
<osgb:descriptiveGroup>General Surface</osgb:descriptiveGroup>
<osgb:make>Natural</osgb:make>
<osgb:polygon>
<gml:Polygon srsName="osgb:BNG">
<gml:outerBoundaryIs>
<gml:LinearRing>
<gml:coordinates>530020.000,180000.000 530040.000,180000.000 530040.000,180020.000 530020.000,180020.000 530020.000,180000.000</gml:coordinates>
</gml:LinearRing>
</gml:outerBoundaryIs>
</gml:Polygon>
</osgb:polygon>
</osgb:TopographicArea>
</osgb:topographicMember>
<osgb:topographicMember>
<osgb:TopographicLine fid="osgb1000000000003">
<osgb:featureCode>10019</osgb:featureCode>
<osgb:version>2</osgb:version>
<osgb:theme>Buildings</osgb:theme>
<osgb:descriptiveGroup>Building</osgb:descriptiveGroup>
<osgb:descriptiveTerm>Outline</osgb:descriptiveTerm>
<osgb:make>Manmade</osgb:make>
<osgb:physicalPresence>Obstructing</osgb:physicalPresence>
<osgb:polyline>
<gml:LineString srsName="osgb:BNG">
<gml:coordinates>530000.000,180000.000 530020.000,180000.000 530020.000,180020.000</gml:coordinates>
</gml:LineString>
</osgb:polyline>
</osgb:TopographicLine>
</osgb:topographicMember>
<osgb:boundaryMember>
<osgb:BoundaryLine fid="osgb1000000000004">
<osgb:featureCode>10130</osgb:featureCode>
<osgb:theme>Administrative Boundaries</osgb:theme>
<osgb:descriptiveGroup>Political Or Administrative</osgb:descriptiveGroup>
<osgb:descriptiveTerm>Parish</osgb:descriptiveTerm>
<osgb:physicalPresence>Boundary</osgb:physicalPresence>
<osgb:polyline>
<gml:LineString srsName="osgb:BNG">
<gml:coordinates>530040.000,180000.000 530040.000,180040.000</gml:coordinates>
</gml:LineString>
</osgb:polyline>
</osgb:BoundaryLine>
</osgb:boundaryMember>
<osgb:topographicMember>
<osgb:TopographicPoint fid="osgb1000000000005">
<osgb:featureCode>10179</osgb:featureCode>
<osgb:theme>Structures</osgb:theme>
<osgb:descriptiveGroup>Structure</osgb:descriptiveGroup>
<osgb:descriptiveTerm>Triangulation Point Or Pillar</osgb:descriptiveTerm>
<osgb:make>Manmade</osgb:make>
<osgb:orientation>450</osgb:orientation>
<osgb:point>
<gml:Point srsName="osgb:BNG">
<gml:coordinates>530030.250,180030.750</gml:coordinates>
</gml:Point>
</osgb:point>
</osgb:TopographicPoint>
</osgb:topographicMember>
<osgb:cartographicMember>
<osgb:CartographicText fid="osgb1000000000006">
<osgb:featureCode>10026</osgb:featureCode>
<osgb:theme>Buildings</osgb:theme>
<osgb:anchorPosition>4</osgb:anchorPosition>
<osgb:font>2</osgb:font>
<osgb:height>3.5</osgb:height>
<osgb:orientation>0</osgb:orientation>
<osgb:textString>Smith &amp; Son&apos;s Mill</osgb:textString>
<osgb:descriptiveGroup>Buildings Or Structure</osgb:descriptiveGroup>
<osgb:make>Manmade</osgb:make>
<osgb:point>
<gml:Point srsName="osgb:BNG">
<gml:coordinates>530010.000,180010.000</gml:coordinates>
</gml:Point>
</osgb:point>
</osgb:CartographicText>
</osgb:cartographicMember>
</osgb:FeatureCollection>
