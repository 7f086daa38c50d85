set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
set x2tics textcolor rgb 'red'
set xrange [1: 20.475]
set yrange [0.3: 2.5]
set xtics scale 1
set xlabel "Time"
set ylabel "Resources"
set title "HI Timetable with Engine Access" 
set ytics ("Engine" 2, "p1" 1)
set x2tics ("J1 J2" 20)
set style line 13 lc rgb 'red' lt 1 lw 1
set grid x2tics ls 13
set key outside width +2
set palette model RGB
unset colorbox
set object 1 rectangle from 1.000000, 1.75 to 2.000000, 2.25 fillcolor rgb "#0066ff" fillstyle solid 0.8
set label 1 at 1.5 , 2 rotate by 90 left "J1" front center
set object 2 rectangle from 6.000000, 1.75 to 7.000000, 2.25 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 2 at 6.5 , 2 rotate by 90 left "J2" front center
set object 3 rectangle from 2.000000, 0.65 to 6.000000, 1.35 fillcolor rgb "#0066ff" fillstyle solid 0.8
set label 3 at 4 , 1 rotate by 90 left "J1" front center
set object 4 rectangle from 7.000000, 0.65 to 10.000000, 1.35 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 4 at 8.5 , 1 rotate by 90 left "J2" front center
set output
set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
plot -1
set output
