%
(Post Processor:  RS274/NGC mill, millimetre)
(Material Type: Aluminium)
(Material Size: X50.0000 Y25.0000 Z12.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Metric)
(Tool #1: 6.0000  6 mm drill)
G21 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Drill)
S2000.0 M03
G0 Z5
G0 X12.5 Y12.5 
Z0.07 
G1 Z0 F100.0
G1 Z-6.25 
G0 Z5 
X37.5 
Z0.07 
G1 Z0 
G1 Z-6.25 
G0 Z5 
Y18.75 
Z0.07 
G1 Z0 
G1 Z-6.25 
G0 Z5 
M05
M09
M30
%
