# Rows that timed out or failed, engine time 1, drawn from failures_delta1.dat. `gnuplot failures_delta1.gp` in this folder draws failures_delta1.pdf, .svg and .png again.
standalone = !exists("outbase")
if (standalone) { outbase = "failures_delta1" }
if (!exists("terminals")) { terminals = GPVAL_TERMINALS }
do for [format in "pdf svg png"] {
terminal = format eq "pdf" ? "pdfcairo" : format eq "svg" ? "svg" : "pngcairo"
if (strstrt(" " . terminals . " ", " " . terminal . " ") == 0) {
    if (standalone) { print "no " . terminal . " terminal in this gnuplot: " . outbase . "." . format . " not drawn" }
} else {
if (format eq "pdf") { set terminal pdfcairo noenhanced font "Sans,8" size 8in,3.6in }
if (format eq "svg") { set terminal svg noenhanced font "Sans,8" size 800,360 background rgb "white" }
if (format eq "png") { set terminal pngcairo noenhanced font "Sans,8" size 800,360 background rgb "white" }
set output outbase . "." . format
set multiplot layout 1,2 title "Rows that timed out or failed, engine time 1" font ",11"
set xlabel "utilisation per processor (utilisation / m)"
set ylabel "rows"
set yrange [0:*]
set offsets 0, 0, graph 0.1, 0
set ytics autofreq
set grid
set key below center horizontal font ",7" samplen 2 spacing 0.9
set title "shape=layered, m=1"
set xrange [0:1.59]
plot "failures_delta1.dat" index 0 using 1:2 with linespoints lw 1 pt 1 ps 0.6 lc rgb "#999999" title "instances", \
     "failures_delta1.dat" index 1 using 1:2 with linespoints lw 1.5 pt 2 dt 1 lc rgb "#1f77b4" title "check timeouts", \
     "failures_delta1.dat" index 2 using 1:2 with linespoints lw 1.5 pt 2 dt 1 lc rgb "#d62728" title "load_bound timeouts"
set title "shape=layered, m=2"
set xrange [0:0.795]
plot "failures_delta1.dat" index 3 using 1:2 with linespoints lw 1 pt 1 ps 0.6 lc rgb "#999999" title "instances", \
     "failures_delta1.dat" index 4 using 1:2 with linespoints lw 1.5 pt 2 dt 1 lc rgb "#1f77b4" title "check timeouts", \
     "failures_delta1.dat" index 5 using 1:2 with linespoints lw 1.5 pt 2 dt 1 lc rgb "#d62728" title "load_bound timeouts"
unset multiplot
set output
}
}
