%
(Post Processor:  RS274/NGC mill, millimetre)
(Material Type: Aluminium)
(Material Size: X30.0000 Y20.0000 Z12.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Metric)
(Tool #1: 6.2500  6 mm flat end mill)
G21 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Pocket)
S3000.0 M03
G0 Z5
G0 X10 Y3.149 
Z0.07 
G1 Z-2.5 F250.0
G1 Y3.151 F500 
X25 
Y3.149 
X10 
G0 Z5
M05
M09
M30
%
