set terminal pdfcairo size 7in, 4in
set output "./run7_HI.pdf"
unset key
set x2tics textcolor rgb 'red'
set xrange [2: 30.7]
set yrange [0.3: 3.5]
set xtics scale 1
set xlabel "Time"
set ylabel "Resources"
set title "HI Timetable with Engine Access" 
set ytics ("Engine" 3, "p1" 2, "p2" 1)
set x2tics ("J2" 16, "J1" 20, "J3 J4" 30)
set style line 13 lc rgb 'red' lt 1 lw 1
set grid x2tics ls 13
set key outside width +2
set palette model RGB
unset colorbox
set object 1 rectangle from 2.000000, 2.75 to 4.000000, 3.25 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 1 at 3 , 3 rotate by 90 left "J2" front center
set object 2 rectangle from 6.000000, 2.75 to 8.000000, 3.25 fillcolor rgb "#cccc00" fillstyle solid 0.8
set label 2 at 7 , 3 rotate by 90 left "J3" front center
set object 3 rectangle from 4.000000, 1.65 to 8.000000, 2.35 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 3 at 6 , 2 rotate by 90 left "J2" front center
set object 4 rectangle from 8.000000, 0.65 to 13.000000, 1.35 fillcolor rgb "#cccc00" fillstyle solid 0.8
set label 4 at 10.5 , 1 rotate by 90 left "J3" front center
set output
set terminal pdfcairo size 7in, 4in
set output "./run7_HI.pdf"
unset key
plot -1
set output
