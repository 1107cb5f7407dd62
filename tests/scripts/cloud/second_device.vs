# A second installation on the same account, at its first start: consent, sign-in and the
# cloud read bring the first installation's progress.
frames 2
expect-shown confirmPolicyCanvas true
expect-pref bscore absent
press acceptButton
expect-shown afkCanvas true
seconds 1.5
expect logged true
expect-shown afkCanvas false
expect-pref bscore 250
expect-pref revv 4
expect revives 4
expect-pref plays 3
