if (!exists("outfile")) outfile = "analysis_time.pdf"
set terminal pdfcairo noenhanced font "Sans,10" size 6in,4in
set output outfile
set title "Analysis time per run"
set grid
set xlabel "jobs"
set ylabel "CPU time of the analysis (s)"
set xrange [0:*]
set yrange [0:*]
set key outside right top
plot "analysis_time.dat" index 0 using 1:2 with points pt 7 ps 0.4 lc rgb "#7f8fbf" title "runs", \
     "analysis_time.dat" index 1 using 1:2 with linespoints lw 2 pt 5 lc rgb "#c0392b" title "median"
set output
