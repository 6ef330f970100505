%
(Post Processor:  RS274/NGC mill, millimetre)
(Material Type: Aluminium 6061)
(Material Size: X6.0000 Y5.0000 Z0.7500)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Metric)
(Tool #1: 0.2500  1/4 flat end mill)
G21 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Contour mm)
S12000.0 M03
G0 Z5
G0 X99 Y99 
Z0.07 
G1 Z-1 F100.0
G1 X120 F300 
G2 X130 Y89 I0 J-10 
G1 Y10 
X10.001 
X10 
G0 Z5
(Drill mm)
S12000.0 M03
G0 Z99
G0 X99 Y99 
M08 
M64 P0 
Z0.07 
G1 Z-3 F100.0
G4 P0.5 
G0 Z99
M65 P0 
G0 Y10 
Z5 
M05
M09
M30
%
