[version 4 project]
[styles]
40000.id=1
40000.count=2000000000
