# Shared by the game's desktop pranks (sourced, not run): show a message with
# whatever desktop tool is at hand, or nothing. Every call is bounded in time,
# reads no input, writes no file and prints nothing into the game's terminal.

# Runs "$@" for at most $1 seconds, silently; a tool that fails changes nothing.
bounded() {
    limit=$1
    shift
    if command -v timeout >/dev/null 2>&1; then
        timeout -k 1 "$limit" "$@" </dev/null >/dev/null 2>&1
    else
        "$@" </dev/null >/dev/null 2>&1
    fi
    return 0
}

# A window for $4 seconds: $1 kind (info, warning or error), $2 title, $3 text,
# $5 the text in English for xmessage, which cannot show Chinese.
window() {
    if command -v zenity >/dev/null 2>&1; then
        bounded $(($4 + 2)) zenity "--$1" --title="$2" --text="$3" --timeout="$4" --no-wrap
    elif command -v kdialog >/dev/null 2>&1; then
        bounded $(($4 + 2)) kdialog --title "$2" --passivepopup "$3" "$4"
    elif [ -n "${DISPLAY:-}" ] && command -v xterm >/dev/null 2>&1; then
        bounded $(($4 + 2)) xterm -u8 -T "$2" -geometry 60x8 \
            -e sh -c 'printf "\n  %s\n" "$1"; sleep "$2"' window "$3" "$4"
    elif [ -n "${DISPLAY:-}" ] && command -v xmessage >/dev/null 2>&1; then
        bounded $(($4 + 2)) xmessage -center -timeout "$4" "$5"
    elif command -v notify-send >/dev/null 2>&1; then
        bounded 5 notify-send -a 咕噜闯关记 -t $(($4 * 1000)) "$2" "$3"
    fi
}

# A desktop notification for $3 seconds: $1 title, $2 text, $4 English text;
# a window where there is no notification service.
notice() {
    if command -v notify-send >/dev/null 2>&1; then
        bounded 5 notify-send -a 咕噜闯关记 -t $(($3 * 1000)) "$1" "$2"
    else
        window warning "$1" "$2" "$3" "$4"
    fi
}
