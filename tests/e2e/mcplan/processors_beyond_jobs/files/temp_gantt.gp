set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
set x2tics textcolor rgb 'red'
set xrange [2: 61.45]
set yrange [0.3: 3.5]
set xtics scale 1
set xlabel "Time"
set ylabel "Resources"
set title "HI Timetable with Engine Access" 
set ytics ("Engine" 3, "p1" 2, "p2" 1)
set x2tics ("J1 J2" 30, "J3" 40, "J4" 50, "J5" 60)
set style line 13 lc rgb 'red' lt 1 lw 1
set grid x2tics ls 13
set key outside width +2
set palette model RGB
unset colorbox
set object 1 rectangle from 2.000000, 2.75 to 4.000000, 3.25 fillcolor rgb "#0066ff" fillstyle solid 0.8
set label 1 at 3 , 3 rotate by 90 left "J1" front center
set object 2 rectangle from 10.000000, 2.75 to 12.000000, 3.25 fillcolor rgb "#cccc00" fillstyle solid 0.8
set label 2 at 11 , 3 rotate by 90 left "J3" front center
set object 3 rectangle from 17.000000, 2.75 to 19.000000, 3.25 fillcolor rgb "#ff0000" fillstyle solid 0.8
set label 3 at 18 , 3 rotate by 90 left "J5" front center
set object 4 rectangle from 4.000000, 1.65 to 10.000000, 2.35 fillcolor rgb "#0066ff" fillstyle solid 0.8
set label 4 at 7 , 2 rotate by 90 left "J1" front center
set object 5 rectangle from 12.000000, 0.65 to 17.000000, 1.35 fillcolor rgb "#cccc00" fillstyle solid 0.8
set label 5 at 14.5 , 1 rotate by 90 left "J3" front center
set object 6 rectangle from 19.000000, 0.65 to 23.000000, 1.35 fillcolor rgb "#ff0000" fillstyle solid 0.8
set label 6 at 21 , 1 rotate by 90 left "J5" front center
set output
set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
plot -1
set output
