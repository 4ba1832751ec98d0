#!/usr/bin/env bash
# Every "trivelmandusa: …" line on the standard error ends as GNU tools end theirs: without a full stop.
# The literal is followed through the pieces C++ joins ("a " "b\n") up to its line's end.
# Usage: message_stops.sh SOURCE_ROOT
set -euo pipefail
cd "$1"
found=$(perl -0777 -ne '
    while (/"trivelmandusa: ((?:[^"\\\n]|\\.)*?)(\\n|")((?:\s*"(?:[^"\\\n]|\\.)*")*)/g) {
        my $text = $1 . $2 . ($2 eq "\"" ? $3 : "");
        $text =~ s/"\s*"//g;
        my ($line) = split /\\n/, $text;
        print "$ARGV: trivelmandusa: $line\n" if $line =~ /\.\s*$/;
    }' $(git ls-files '*.cpp' '*.h'))
if [ -n "$found" ]; then
    echo "FAIL: these lines end with a full stop:"
    echo "$found"
    exit 1
fi
echo "every trivelmandusa: line ends without a full stop"
