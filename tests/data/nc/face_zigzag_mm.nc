%
(Post Processor:  RS274/NGC mill, millimetre)
(Material Type: Aluminium)
(Material Size: X25.0000 Y12.5000 Z12.5000)
(Material Origin: X0.0000 Y0.0000 Z0.0000)
(Units: Metric)
(Tool #1: 12.5000  12.5 mm flat end mill)
G21 G17 G40 G49 G80 G90 G94 G91.1
T01 M6
G43 H01
(Face)
S3000.0 M03
G0 Z5
G0 X-6.35 Y0 
Z0.07 
G1 Z0 F250.0
G1 Z-0.5 
G1 X31.35 F500 
Y6.25 
X-6.35 
Y12.5 
X31.35 
G0 Z5
G0 X-6.35 Y0 
Z0.07 
G1 Z0 F250.0
G1 Z-1 
G1 X31.35 F500 
Y6.25 
X-6.35 
Y12.5 
X31.35 
G0 Z5
M05
M09
M30
%
