%
(Post Processor:  RS274/NGC mill, inch)
(Material Type: Aluminium)
(Material Size: X1.0000 Y0.5000 Z0.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Inch)
(Tool #1: 0.5000  1/2 flat end mill)
G20 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Face)
S3000.0 M03
G0 Z0.2
G0 X-0.35 Y0 
Z0.07 
G1 Z0 F10.0
G1 Z-0.02 
G1 X1.35 F20 
Y0.25 
X-0.35 
Y0.5 
X1.35 
G0 Z0.2
G0 X-0.35 Y0 
Z0.07 
G1 Z0 F10.0
G1 Z-0.04 
G1 X1.35 F20 
Y0.25 
X-0.35 
Y0.5 
X1.35 
G0 Z0.2
M05
M09
M30
%
