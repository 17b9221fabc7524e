<?xml version="1.0" encoding="UTF-8"?>
<os:FeatureCollection xmlns:os="http://example.org/xml/namespaces/os" xmlns:local="http://example.org/xml/namespaces/os/local/1.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://example.org/xml/namespaces/os/local/1.0 http://example.org/xml/schema/local/vml.xsd" gml:id="VML-TQ38SW">
<gml:boundedBy><gml:Envelope srsName="EPSG:27700"><gml:lowerCorner>530000 180000</gml:lowerCorner><gml:upperCorner>530100 180100</gml:upperCorner></gml:Envelope></gml:boundedBy>
<os:featureMember>
<local:Area gml:id="Area.1">
<local:featureCode>15014</local:featureCode>
<local:featureDescription>Building polygon</local:featureDescription>
<local:polygon>
<gml:Polygon gml:id="Area.1.g" srsName="EPSG:27700">
<gml:exterior><gml:LinearRing><gml:posList>530000 180000 530030 180000
530030 180030 530000 180030 530000 180000</gml:posList></gml:LinearRing></gml:exterior>
<gml:interior><gml:LinearRing><gml:posList>530010 180010 530010 180020 530020 180020 530020 180010 530010 180010</gml:posList></gml:LinearRing></gml:interior>
</gml:Polygon>
</local:polygon>
</local:Area>
</os:featureMember>
<os:featureMember>
<local:Line gml:id="Line.1">
<local:featureCode>15010</local:featureCode>
<local:featureDescription>Building outline</local:featureDescription>
<local:polyline>
<gml:LineString gml:id="Line.1.g" srsName="EPSG:27700">
<gml:posList>530000 180000 530030 180000 530030 180030</gml:posList>
</gml:LineString>
</local:polyline>
</local:Line>
</os:featureMember>
<os:featureMember>
<local:RoadCLine gml:id="RoadCLine.1">
<local:featureCode>15729</local:featureCode>
<local:featureDescription>A Road, alignment</local:featureDescription>
<local:polyline>
<gml:LineString gml:id="RoadCLine.1.g" srsName="EPSG:27700">
<gml:posList>530000 180050 530050 180050 530100 180060</gml:posList>
</gml:LineString>
</local:polyline>
<local:roadName>High Street</local:roadName>
<local:roadNumber>A1</local:roadNumber>
<local:drawLevel>1</local:drawLevel>
</local:RoadCLine>
</os:featureMember>
<os:featureMember>
<local:RailCLine gml:id="RailCLine.1">
<local:featureCode>15300</local:featureCode>
<local:featureDescription>Multi track railway</local:featureDescription>
<local:polyline>
<gml:LineString gml:id="RailCLine.1.g" srsName="EPSG:27700">
<gml:posList>530000 180070 530100 180075</gml:posList>
</gml:LineString>
</local:polyline>
<local:inTunnel>true</local:inTunnel>
</local:RailCLine>
</os:featureMember>
<os:featureMember>
<local:VectorMapPoint gml:id="VectorMapPoint.1">
<local:featureCode>15104</local:featureCode>
<local:featureDescription>Pylon</local:featureDescription>
<local:orientation>450</local:orientation>
<local:point>
<gml:Point gml:id="VectorMapPoint.1.g" srsName="EPSG:27700"><gml:pos>530040.5 180040.25</gml:pos></gml:Point>
</local:point>
</local:VectorMapPoint>
</os:featureMember>
<os:featureMember>
<local:Text gml:id="Text.1">
<local:featureCode>15804</local:featureCode>
<local:featureDescription>Named feature</local:featureDescription>
<local:anchorPoint>
<gml:Point gml:id="Text.1.g" srsName="EPSG:27700"><gml:pos>530015 180045</gml:pos></gml:Point>
</local:anchorPoint>
<local:anchorPosition>3</local:anchorPosition>
<local:font>1</local:font>
<local:height>10</local:height>
<local:orientation>900</local:orientation>
<local:textString>Mill &amp; Pond</local:textString>
</local:Text>
</os:featureMember>
</os:FeatureCollection>
