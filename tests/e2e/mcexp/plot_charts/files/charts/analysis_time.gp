# Analysis time per run, drawn from analysis_time.dat. `gnuplot analysis_time.gp` in this folder draws analysis_time.pdf, .svg and .png again.
standalone = !exists("outbase")
if (standalone) { outbase = "analysis_time" }
if (!exists("terminals")) { terminals = GPVAL_TERMINALS }
do for [format in "pdf svg png"] {
terminal = format eq "pdf" ? "pdfcairo" : format eq "svg" ? "svg" : "pngcairo"
if (strstrt(" " . terminals . " ", " " . terminal . " ") == 0) {
    if (standalone) { print "no " . terminal . " terminal in this gnuplot: " . outbase . "." . format . " not drawn" }
} else {
if (format eq "pdf") { set terminal pdfcairo noenhanced font "Sans,8" size 6in,4in }
if (format eq "svg") { set terminal svg noenhanced font "Sans,8" size 600,400 background rgb "white" }
if (format eq "png") { set terminal pngcairo noenhanced font "Sans,8" size 600,400 background rgb "white" }
set output outbase . "." . format
set title "Analysis time per run"
set grid
set xlabel "jobs"
set ylabel "CPU time of the analysis (s)"
set xrange [0:*]
set yrange [0:*]
set key outside right top
plot "analysis_time.dat" index 0 using 1:2 with points pt 7 ps 0.3 lc rgb "#1f77b4" title "check runs", \
     "analysis_time.dat" index 1 using 1:2 with linespoints lw 2 pt 5 lc rgb "#1f77b4" title "check median"
set output
}
}
