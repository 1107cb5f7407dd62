# A fresh install: consent, sign-in and the cloud read, the build phase with two blocks
# moved, the tutorial run, and on into an ordinary campaign run.

frames 2
expect-shown confirmPolicyCanvas true
expect-pref policy absent
expect isTutorial true

# Consent starts the sign-in; the waiting overlay stays until the progress is loaded.
press acceptButton
expect-pref policy true
expect-shown afkCanvas true
seconds 1
expect-shown afkCanvas false
expect logged true
expect-pref gpg true
expect-pref plays 2
expect-shown menuCanvas true

# Campaign is selected at first launch: its button opens the build phase.
press campaignPlayBtn
expect-shown buildPhaseCanvas true
expect buildPhase true
expect started false

# Clear the right-hand side of the section: (2, 0) -> (-3, 0) and (2, 2) -> (-3, 2).
pointer down world 2 0
frames 1
expect-shown BuildGrid true
pointer move world -3 0
frames 1
pointer up
frames 1
expect-shown BuildGrid false
pointer down world 2 2
frames 1
pointer move world -3 2
frames 1
pointer up
frames 1
# Dropping onto a taken cell leaves the block where it is.
pointer down world -1 2
frames 1
pointer move world -2 0
frames 1
pointer up
frames 1

# The build panel's confirm button stores the arrangement and starts the tutorial run.
press buildPhaseCanvas/confirmButton
expect-pref blocks "-2|0|-3|0|-1|2|-3|2"
expect started true
expect-shown tutorialUI true
expect-shown buildPhaseCanvas false

# Steering more than one unit to the side ends the tutorial.
axis 1
seconds 0.5
expect isTutorial false
expect-pref tutorial 1
expect-shown tutorialUI false
expect-shown gameUICanvas true

# An ordinary run goes on.
axis 0
seconds 0.5
expect started true
expect lost false
