[Project]
type=map
tool=SELECT
paper width=300

[Map]
metres per pixel=2
boxes=2

[Map-box 1]
type=title
colour=red

[Map-box 2]
type=button
button 1-name=Next
button 1-command=<root>next.geo
button 2-name=Doc
button 2-command=c:\docs\a.txt
