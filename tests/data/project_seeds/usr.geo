[Map]
layers=3
[Map-layer 1]
directory=/usr/
files=0
[Map-layer 2]
directory=/usr/
files=0
[Map-layer 3]
directory=/usr/
files=0
