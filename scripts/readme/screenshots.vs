# The README pictures: the menu, a late-phase climb with rain, a storm, and frames of a
# climb for the strip. Run by scripts/readme-images.sh (not a test).
pref set policy bool true
pref set tutorial int 1
pref set blocks string "-2|0|2|0|-1|2|2|2"
pref set bscore int 4300
pref set start int 4000
pref set revv int 3
frames 40
screenshot docs/menu.png
press normalPlayBtn
press normalPlayBtn
autopilot on
seconds 2
call AddRain
call AddRain
seconds 0.7
call AddRain
call AddRain
seconds 0.7
call AddRain
seconds 0.5
screenshot docs/late-phase.png
seconds 0.25
screenshot STRIPDIR/strip1.png
seconds 0.25
screenshot STRIPDIR/strip2.png
seconds 0.25
screenshot STRIPDIR/strip3.png
seconds 0.25
screenshot STRIPDIR/strip4.png
seconds 0.25
screenshot STRIPDIR/strip5.png
call EnterStorm
frames 1
set stormStartPos "0,4060"
seconds 3
screenshot docs/storm.png
