%
(Post Processor:  RS274/NGC mill, inch)
(Material Type: Aluminium)
(Material Size: X5.0000 Y4.0000 Z1.0000)
(Material Origin: X-1.0000 Y-1.0000 Z-1.0000)
(Units: Inch)
(Tool #1: 0.2500  1/4 flat end mill)
G20 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Engrave)
S3000.0 M03
G0 Z0.2
G0 X1 Y0 
Z0.07 
G1 Z-0.05 F10.0
G1 X2 F20 
Y1.5 
G3 X1.5 Y2 I-0.5 J0 
G1 X0 
Y0 
X1 
G0 Z0.2
G0 X3 
G1 Z-0.05 F10.0
G1 X4 F20 
Y1 
G0 Z0.2
G0 X1 Y0 
Z0.07 
G1 Z-0.1 F10.0
G1 X2 F20 
Y1.5 
G3 X1.5 Y2 I-0.5 J0 
G1 X0 
Y0 
X1 
G0 Z0.2
G0 X3 
G1 Z-0.1 F10.0
G1 X4 F20 
Y1 
G0 Z0.2
M05
M09
M30
%
