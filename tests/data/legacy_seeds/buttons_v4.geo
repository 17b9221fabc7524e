[version 4 project]
pin=2000
title=Old
paper width=400
paper height=300

[map 1]
centre x=10
centre y=20
scale=3000
boxes=2

[furniture 1]
type=map
left mm=10
top mm=10
width mm=200
height mm=150

[furniture 2]
type=legend
left mm=20
top mm=20
width mm=20
height mm=20

[button panel]
button 1=Next map|<root>next.geo
button 2=Roads|<root>roads.dra

[metadata]
read only=no
