[version 4 project]
paper width=400
paper height=300

[map 1]
boxes=3

[furniture 1]
type=map
left mm=10
top mm=10
width mm=200
height mm=150

[furniture 2]
type=scale bar
left mm=20
top mm=130
parent=0

[furniture 3]
type=text
data=7B5C727466317D
