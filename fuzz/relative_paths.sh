#!/bin/sh
# Compiler launcher of the fuzz build: runs the compiler command with the source tree named
# relative to the build directory (where the command runs), so that the names of the sources
# and headers that the sanitizers keep in a harness are the same in every clone. Absolute
# ones would make each clone's harness a different program, laid out at other addresses.
# Usage: relative_paths.sh <source dir> <source dir from the build dir> <command ...>
absolute=$1
relative=$2
shift 2
for word; do
    shift
    case "$word" in
    "$absolute") word=$relative ;;
    "$absolute"/*) word=$relative/${word#"$absolute"/} ;;
    -I"$absolute") word=-I$relative ;;
    -I"$absolute"/*) word=-I$relative/${word#-I"$absolute"/} ;;
    esac
    set -- "$@" "$word"
done
exec "$@"
