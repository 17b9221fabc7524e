<?xml version="1.0" encoding="UTF-8"?>
<omap:FeatureCollection xmlns:omap="http://example.org/xml/namespaces/omap" xmlns:oml="http://example.org/xml/namespaces/omap/oml/1.0" xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" xsi:schemaLocation="http://example.org/xml/namespaces/omap/oml/1.0 http://example.org/xml/schema/local/oml.xsd" gml:id="OML-TQ38">
<omap:featureMember>
<oml:Building gml:id="Building.1">
<oml:featureCode>15014</oml:featureCode>
<oml:geometry>
<gml:Surface gml:id="Building.1.g" srsName="EPSG:27700">
<gml:patches>
<gml:PolygonPatch>
<gml:exterior><gml:LinearRing><gml:posList>530000 180000 530040 180000
 530040 180040 530000 180040 530000 180000</gml:posList></gml:LinearRing></gml:exterior>
<gml:interior><gml:LinearRing><gml:posList>530010 180010 530010 180020 530020 180020 530020 180010 530010 180010</gml:posList></gml:LinearRing></gml:interior>
</gml:PolygonPatch>
</gml:patches>
</gml:Surface>
</oml:geometry>
</oml:Building>
</omap:featureMember>
<omap:featureMember>
<oml:Road gml:id="Road.1">
<oml:featureCode>25710</oml:featureCode>
<oml:distinctiveName>London Road</oml:distinctiveName>
<oml:roadNumber>A1</oml:roadNumber>
<oml:classification>Primary Road</oml:classification>
<oml:geometry>
<gml:LineString gml:id="Road.1.g" srsName="EPSG:27700">
<gml:posList>530000 180050 530050 180055 530100 180050</gml:posList>
</gml:LineString>
</oml:geometry>
</oml:Road>
</omap:featureMember>
<omap:featureMember>
<oml:NamedPlace gml:id="NamedPlace.1">
<oml:featureCode>15801</oml:featureCode>
<oml:distinctiveName>Little &amp; Large</oml:distinctiveName>
<oml:geometry>
<gml:Point gml:id="NamedPlace.1.g" srsName="EPSG:27700"><gml:pos>530025.5 180075.5</gml:pos></gml:Point>
</oml:geometry>
<oml:fontHeight>Large</oml:fontHeight>
<oml:textOrientation>30</oml:textOrientation>
</oml:NamedPlace>
</omap:featureMember>
<omap:featureMember>
<oml:ImportantBuilding gml:id="ImportantBuilding.1">
<oml:featureCode>15011</oml:featureCode>
<oml:distinctiveName>Town Hall</oml:distinctiveName>
<oml:geometry>
<gml:Point gml:id="ImportantBuilding.1.g" srsName="EPSG:27700"><gml:pos>530060 180020</gml:pos></gml:Point>
</oml:geometry>
</oml:ImportantBuilding>
</omap:featureMember>
</omap:FeatureCollection>
