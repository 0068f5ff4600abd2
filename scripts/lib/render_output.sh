# shellcheck shell=bash
# What scripts/render-preview.sh says of the picture pvw-render wrote. Sourced, not run.

# pvw_render_output ARGUMENT...: the file that pvw-render, given these arguments, writes: the last
# --output, else preview.png; "-" for standard output; nothing for --help, which writes none.
# pvw-render reads its arguments this way: --name VALUE and --name=VALUE alike, an argument that
# does not start with "-" (or is "-" itself) is a setting, and after "--" every argument is one.
pvw_render_output() {
    local output=preview.png argument
    while (($# > 0)); do
        argument=$1
        shift
        [[ $argument == -* && $argument != - ]] || continue
        case $argument in
            --) break ;;
            --help | -h) return 0 ;;
            --output=*) output=${argument#--output=} ;;
            --output)
                (($# > 0)) || return 0
                output=$1
                shift
                ;;
            # The options that take a value: the value is not an option of its own.
            --image | --zoom | --plugin | --settings | --gallery | --ui-language | --locale)
                (($# > 0)) && shift
                ;;
        esac
    done
    echo "$output"
}

# pvw_png_size FILE: "WIDTHxHEIGHT" from the PNG's header (the IHDR chunk that opens every PNG),
# or nothing when FILE is no PNG.
pvw_png_size() {
    local bytes
    bytes=$(od -An -v -tu1 -N24 -- "$1" 2>/dev/null | tr -s ' \n' ' ') || return 0
    read -ra bytes <<<"$bytes"
    ((${#bytes[@]} == 24)) || return 0
    # The signature, then the IHDR chunk's length (13) and type.
    [[ ${bytes[*]:0:16} == "137 80 78 71 13 10 26 10 0 0 0 13 73 72 68 82" ]] || return 0
    echo "$(((bytes[16] << 24) | (bytes[17] << 16) | (bytes[18] << 8) | bytes[19]))x$(((bytes[20] << 24) | (bytes[21] << 16) | (bytes[22] << 8) | bytes[23]))"
}
