[Project]
pin=1234
title=Seed
notes=n

[Map]
centre x=400000
centre y=300000
scale=25000
tool=pan
projection=British National Grid
layers=1
copyright font=Arial
copyright font size=2.5

[live]
show grid=yes
grid step=1000

[Map-layer 1]
name=Roads
file type=dra
directory=<root>
files=1
file 1=roads.dra
hitable=yes

[copyright messages]
2=first
3=second

[shortcuts]
home=view,400000,300000,5000

[gazetteer]
Hill=100.00,200.00,5000.00

[tokens]
owner=Ann

[0]
type=line
uid=5
name=Road
codes=10001,60 10007,255

