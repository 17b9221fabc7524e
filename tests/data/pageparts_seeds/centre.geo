[version 4 project]
title=Old

[map 1]
centre x=412000.5
centre y=1e400
scale=nan
