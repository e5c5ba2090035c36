#!/bin/sh
# A stand-in for the test-management client: records its arguments one per line and the token
# it got from its environment, then ends as the test asks (QA_CLIENT_EXIT; QA_CLIENT_HANG=1
# starts a child of its own and waits, so that only a kill of the whole group ends both).
out="$QA_CLIENT_RECORD"
: > "$out.args"
for a in "$@"; do printf '%s\n' "$a" >> "$out.args"; done
printf '%s' "$TESTMO_TOKEN" > "$out.token"
if [ "$QA_CLIENT_HANG" = "1" ]; then
  sleep 600 &
  echo $! > "$out.child"
  wait
fi
echo "client done" >&2
exit "${QA_CLIENT_EXIT:-0}"
