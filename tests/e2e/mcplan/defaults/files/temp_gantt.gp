set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
set x2tics textcolor rgb 'red'
set xrange [4: 12.2]
set yrange [0.3: 2.5]
set xtics scale 1
set xlabel "Time"
set ylabel "Resources"
set title "HI Timetable with Engine Access" 
set ytics ("Engine" 2, "p1" 1)
set x2tics ("J1" 10, "J2" 12)
set style line 13 lc rgb 'red' lt 1 lw 1
set grid x2tics ls 13
set key outside width +2
set palette model RGB
unset colorbox
set object 1 rectangle from 4.000000, 1.75 to 5.000000, 2.25 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 1 at 4.5 , 2 rotate by 90 left "J2" front center
set object 2 rectangle from 5.000000, 0.65 to 9.000000, 1.35 fillcolor rgb "#00cc00" fillstyle solid 0.8
set label 2 at 7 , 1 rotate by 90 left "J2" front center
set output
set terminal pdfcairo size 7in, 4in
set output "./Output_HI.pdf"
unset key
plot -1
set output
