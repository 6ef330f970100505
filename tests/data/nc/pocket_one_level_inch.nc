%
(Post Processor:  RS274/NGC mill, inch)
(Material Type: Aluminium)
(Material Size: X1.2000 Y0.8000 Z0.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Inch)
(Tool #1: 0.2500  1/4 flat end mill)
G20 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Pocket)
S3000.0 M03
G0 Z0.2
G0 X0.35 Y0.35 
Z0.07 
G1 Z-0.1 F10.0
G1 Y0.45 F20 
X0.85 
Y0.35 
X0.35 
X0.25 
Y0.55 
X0.95 
Y0.25 
X0.25 
Y0.35 
G0 Z0.2
G0 X0.125 Y0.125 
G1 Z-0.1 F10.0
G1 Y0.675 F20 
X1.075 
Y0.125 
X0.125 
G0 Z0.2
M05
M09
M30
%
