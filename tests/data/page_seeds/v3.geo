[Project]
paper width=300

[Map]
boxes=2

[Map-box 1]
type=title
colour=red
border style=thick line

[Map-box 2]
type=north
