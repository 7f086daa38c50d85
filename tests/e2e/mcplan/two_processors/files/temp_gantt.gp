set terminal pdfcairo size 7in, 4in
set output "./run7_HI.pdf"
unset key
set x2tics textcolor rgb 'red'
set xrange [2.14748e+09: -5.36871e+07]
set yrange [2.14748e+09: -2.14748e+09]
set xtics scale 1
set xlabel "Time"
set ylabel "Resources"
set title "HI Timetable with Engine Access" 
set ytics ()
set x2tics ("J1 J2" 4, "J3" 10)
set style line 13 lc rgb 'red' lt 1 lw 1
set grid x2tics ls 13
set key outside width +2
set palette model RGB
unset colorbox
set output
set terminal pdfcairo size 7in, 4in
set output "./run7_HI.pdf"
unset key
plot -1
set output
