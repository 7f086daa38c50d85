if (!exists("outfile")) outfile = "acceptance_delta1.pdf"
set terminal pdfcairo noenhanced font "Sans,10" size 6in,4in
set output outfile
set title "Acceptance ratio, engine time 1"
set grid
set xlabel "utilisation per processor (utilisation / m)"
set ylabel "acceptance ratio"
set yrange [0:1.05]
set xrange [0:*]
set key outside right top
plot "acceptance_delta1.dat" index 0 using 1:2 with linespoints lc 1 dt 1 pt 7 title "m=1 simulation", \
     "acceptance_delta1.dat" index 0 using 1:3 with linespoints lc 1 dt 2 pt 6 title "m=1 load bound", \
     "acceptance_delta1.dat" index 1 using 1:2 with linespoints lc 2 dt 1 pt 7 title "m=2 simulation", \
     "acceptance_delta1.dat" index 1 using 1:3 with linespoints lc 2 dt 2 pt 6 title "m=2 load bound"
set output
