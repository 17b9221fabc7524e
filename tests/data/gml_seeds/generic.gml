<?xml version="1.0"?>
<x:c xmlns:gml="g"><gml:Polygon srsDimension="3"><gml:posList>0 0 1 1 0 1 1 1 1 0 0</gml:posList><gml:coordinates>0,0,5 x,y
	2,2 3</gml:coordinates></gml:Polygon><LR:LABEL>a &amp;amp; &#0; &#x110000;</LR:LABEL><gml:Point><gml:pos>1e999 2</gml:pos></gml:Point><gml:LineString><gml:pos>1 2</gml:pos><gml:pos/></gml:LineString></x:c>
