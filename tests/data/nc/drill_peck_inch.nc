%
(Post Processor:  RS274/NGC mill, inch)
(Material Type: Aluminium)
(Material Size: X2.0000 Y1.0000 Z0.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Inch)
(Tool #1: 0.2500  1/4 drill)
G20 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Drill)
S2000.0 M03
G0 Z0.2
G0 X0.5 Y0.5 
Z0.07 
G1 Z-0.1 F4.0
G0 Z0.07 
Z-0.03 
G1 Z-0.2 
G0 Z0.07 
Z-0.13 
G1 Z-0.25 
G4 P0.5 
G0 Z0.07 
Z0.2 
X1.5 
Z0.07 
G1 Z-0.1 
G0 Z0.07 
Z-0.03 
G1 Z-0.2 
G0 Z0.07 
Z-0.13 
G1 Z-0.25 
G4 P0.5 
G0 Z0.07 
Z0.2 
Y0.75 
Z0.07 
G1 Z-0.1 
G0 Z0.07 
Z-0.03 
G1 Z-0.2 
G0 Z0.07 
Z-0.13 
G1 Z-0.25 
G4 P0.5 
G0 Z0.07 
Z0.2 
M05
M09
M30
%
