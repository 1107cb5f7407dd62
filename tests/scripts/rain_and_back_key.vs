# A returning player picks rain mode, flies, and uses the back key: one press pauses,
# one resumes, two quick presses leave the run for the menu.
pref set policy bool true
pref set tutorial int 1
pref set blocks string "-2|0|2|0|-1|2|2|2"
pref set bscore2 int 40
frames 2
expect-shown menuCanvas true

# Campaign is selected at first launch; rain mode is reached through normal mode.
press normalPlayBtn
expect normalGameMode true
expect-shown notNormalPlayBtn true
expect-shown campaignPlayBtn true
press notNormalPlayBtn
expect normalGameMode false
expect campaignMode false
expect-shown campaignPlayBtn false
expect-text menuHighscoreText "Highscore\n40"

# The selected button starts the run.
press notNormalPlayBtn
expect started true
expect-shown gameUICanvas true
autopilot on
seconds 2
expect lost false

# Back pauses (the climb stops), back again resumes.
back
frames 1
expect started false
expect-shown escCanvas true
frames 30
expect started false
seconds 0.5
back
frames 1
expect started true
expect-shown escCanvas false

# Two presses within 0.18 s leave the run.
seconds 0.5
back
frames 2
back
frames 2
expect-shown menuCanvas true
expect-shown gameUICanvas false
expect-pref bscore2 40
