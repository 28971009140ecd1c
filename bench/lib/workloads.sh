# The inputs and runs that several bench scripts time, so that each script
# measures the same work (sourced, not run). A run takes the program to
# run as its first argument, so that two builds can be set against each
# other.

# random_file FILE MIB: MIB MiB of random bytes.
random_file() {
    head -c "$(($2 * 1024 * 1024))" /dev/urandom >"$1"
}

# encode_big CLI FOLDER FILE: FILE uuencoded into FOLDER, with the table,
# the size line and the value 0 as a backquote.
encode_big() {
    "$1" encode --no-settings --table --size --backquote -o "$2" "$3" >/dev/null
}

# decode_big CLI FOLDER FILE: every section of FILE decoded into FOLDER.
decode_big() {
    "$1" decode --no-settings -q -o "$2" "$3"
}

# parts_input FILE FOLDER PARTS: FILE uuencoded and cut into PARTS files
# of whole lines, FOLDER/part0001.txt on, each under a subject that numbers
# it ("Subject: NAME (3/1000)").
parts_input() {
    uuencode "$1" "$(basename "$1")" >"$2/whole.uue"
    python3 - "$2/whole.uue" "$2" "$3" "$(basename "$1")" <<'PY'
import sys
lines = open(sys.argv[1], 'rb').read().splitlines(True)
folder, n, name = sys.argv[2], int(sys.argv[3]), sys.argv[4].encode()
per = (len(lines) + n - 1) // n
for i in range(n):
    with open('%s/part%04d.txt' % (folder, i + 1), 'wb') as f:
        f.write(b'Subject: %s (%d/%d)\n\n' % (name, i + 1, n))
        f.writelines(lines[i * per:(i + 1) * per])
PY
    rm "$2/whole.uue"
}

# decode_set CLI FOLDER LIST [OPTION...]: the files named in LIST, one a
# line, decoded by one command as one set into FOLDER.
decode_set() {
    cli=$1 folder=$2 list=$3
    shift 3
    xargs "$cli" decode --no-settings -q "$@" -d "$folder" <"$list"
}

# small_sections COUNT FILE: COUNT uuencoded sections of three bytes
# ("abc"), s0.txt on, each with its size line.
small_sections() {
    awk -v n="$1" 'BEGIN { for (i = 0; i < n; i++) printf "begin 644 s%d.txt\n#86)C\n`\nend\nsize 3\n", i }' >"$2"
}

# window_out FOLDER: the window program (through XDG_CONFIG_HOME) writes its
# decoded files into FOLDER.
window_out() {
    mkdir -p "$XDG_CONFIG_HOME/zolterra"
    printf '[ZoltPrefs]\nOutDir=%s/\n' "$1" >"$XDG_CONFIG_HOME/zolterra/ZOLTWORK.INI"
}

# window_decode ZOLTWORK FILE: FILE decoded from the window program's
# command line in its shown window, on Qt's offscreen platform; the program
# closes when the decode is done.
window_decode() {
    QT_QPA_PLATFORM=offscreen "$1" "$2" 2>/dev/null
}
