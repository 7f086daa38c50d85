# Acceptance ratio, engine time 1, lost instances excluded, drawn from acceptance_delta1.dat. `gnuplot acceptance_delta1.gp` in this folder draws acceptance_delta1.pdf, .svg and .png again.
standalone = !exists("outbase")
if (standalone) { outbase = "acceptance_delta1" }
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
set multiplot layout 1,2 title "Acceptance ratio, engine time 1, lost instances excluded" font ",11"
set xlabel "utilisation per processor (utilisation / m)"
set ylabel "acceptance ratio P(accept | generated)"
set yrange [-0.14:1.08]
set ytics 0,0.2,1
set grid
set key below center horizontal font ",7" samplen 2 spacing 0.9
set title "shape=layered, m=1"
set xrange [0:1.59]
plot "acceptance_delta1.dat" index 0 using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb "#1f77b4" dt 1 title "check [no engine] (W 0.200)", \
     "acceptance_delta1.dat" index 1 using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb "#d62728" dt 2 title "load_bound [necessary condition] (W 0.400)", \
     "acceptance_delta1.dat" index 2 using 1:2 with points pt 6 ps 1.8 lc rgb "black" title "fewer than planned", \
     "acceptance_delta1.dat" index 3 using 1:(-0.07):2 with labels font ",7" tc rgb "#555555" notitle, \
     "acceptance_delta1.dat" index 4 using 1:(-0.07):2 with labels font ",7" tc rgb "#c0392b" notitle
set title "shape=layered, m=2"
set xrange [0:0.795]
plot "acceptance_delta1.dat" index 5 using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb "#1f77b4" dt 1 title "check [no engine] (W 0.625)", \
     "acceptance_delta1.dat" index 6 using 5:2:3:4 with yerrorlines lw 1.5 pt 7 ps 0.5 lc rgb "#d62728" dt 2 title "load_bound [necessary condition] (W 1.000)", \
     "acceptance_delta1.dat" index 7 using 1:(-0.07):2 with labels font ",7" tc rgb "#555555" notitle
unset multiplot
set output
}
}
