[Project]
type=map
tool=Pan

[Map]
metres per pixel=2
pixels per mm=3
layers=1

[Map-layer 1]
name=Old
hit-able=yes
file type=dxf
directory=<root>
files=1
file 1=old.dxf

[Navigate]
gazetteers=0

