# Wine for 32-bit Windows programs: the runner, the template prefix and its clones. Sourced, never run.
# Needs lib/common.sh.

export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# The sound system: a null device, so waveOut has something to play into.
export ALSA_CONFIG_PATH=$KESTRA_ROOT/scripts/lib/alsa-null.conf

# Puts a `wine` that can start 32-bit programs on PATH. Where the kernel refuses 32-bit Linux programs, Wine's own
# loader runs under QEMU's user-mode emulator from a private tree with the packages' layout (KESTRA_WINE_EMULATED=1
# forces that road).
wine_use() {
    if [ "${KESTRA_WINE_EMULATED:-0}" != 1 ] && /usr/lib/wine/wine --version >/dev/null 2>&1; then
        export PATH=/usr/lib/wine:$PATH
        return 0
    fi
    local tree
    tree=$(wine_emulated_tree)
    export PATH=$tree/bin:$PATH
    export WINELOADERNOEXEC=1 QEMU_LD_PREFIX=/
}

# The emulated tree, made once under the cache. qemu-i386 comes from Debian 13's qemu-user: Debian 12's is too slow.
wine_emulated_tree() {
    local key tree lib=/usr/lib/i386-linux-gnu/wine
    key=$(content_key "$KESTRA_ROOT/scripts/lib/wine.sh" /usr/lib/wine/wine)
    tree=$KESTRA_CACHE/wine-emulated/$key
    if [ ! -x "$tree/bin/wine" ]; then
        mkdir -p "$KESTRA_CACHE/wine-emulated"
        (
            flock 9
            [ -x "$tree/bin/wine" ] && exit 0
            local tmp
            tmp=$(mktemp -d "$KESTRA_CACHE/wine-emulated/tmp.XXXXXX")
            "$KESTRA_ROOT/scripts/lib/fetch-qemu" "$tmp/qemu" >&2 || exit 1
            mkdir -p "$tmp/usr/lib/wine" "$tmp/usr/lib/i386-linux-gnu/wine/i386-unix" "$tmp/usr/share" "$tmp/bin"
            cp /usr/lib/wine/wine "$tmp/usr/lib/wine/wine"
            ln -s /usr/lib/wine/wineserver64 "$tmp/usr/lib/wine/wineserver"
            ln -s "$tmp/qemu/usr/bin/qemu-i386" "$tmp/usr/lib/wine/wine-preloader"
            for f in "$lib"/i386-unix/*; do
                ln -s "$f" "$tmp/usr/lib/i386-linux-gnu/wine/i386-unix/"
            done
            rm "$tmp/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so"
            cp "$lib/i386-unix/ntdll.so" "$tmp/usr/lib/i386-linux-gnu/wine/i386-unix/ntdll.so"
            ln -s "$lib/i386-windows" "$tmp/usr/lib/i386-linux-gnu/wine/i386-windows"
            ln -s /usr/share/wine "$tmp/usr/share/wine"
            printf '#!/bin/sh\nexec "%s/usr/lib/wine/wine-preloader" "%s/usr/lib/wine/wine" "$@"\n' "$tree" "$tree" \
                >"$tmp/bin/wine"
            printf '#!/bin/sh\nexec "%s/usr/lib/wine/wineserver" "$@"\n' "$tree" >"$tmp/bin/wineserver"
            chmod +x "$tmp/bin/wine" "$tmp/bin/wineserver"
            # The links inside point at the final name.
            sed -i "s|$tmp|$tree|g" "$tmp/bin/wine" "$tmp/bin/wineserver"
            ln -sfn "$tree/qemu/usr/bin/qemu-i386" "$tmp/usr/lib/wine/wine-preloader"
            mv "$tmp" "$tree"
        ) 9>"$KESTRA_CACHE/wine-emulated/lock" || die "could not make the emulated Wine tree"
    fi
    echo "$tree"
}

# The template prefix, made once per Wine version and prefix recipe; printed on stdout.
wine_template() {
    local key dir
    key=$(content_key "$KESTRA_ROOT/scripts/lib/wine.sh" "$KESTRA_ROOT/scripts/lib/prefix.reg" /usr/lib/wine/wine)
    dir=$KESTRA_CACHE/wine-prefix/$key
    if [ ! -f "$dir/ready" ]; then
        mkdir -p "$KESTRA_CACHE/wine-prefix"
        (
            flock 9
            [ -f "$dir/ready" ] && exit 0
            local tmp
            tmp=$(mktemp -d "$KESTRA_CACHE/wine-prefix/tmp.XXXXXX")
            say "Making the Wine prefix template"
            WINEPREFIX=$tmp/prefix wine wineboot -i </dev/null >"$tmp/wineboot.log" 2>&1 ||
                { cat "$tmp/wineboot.log" >&2; exit 1; }
            WINEPREFIX=$tmp/prefix wine regedit /S "$(wine_windows_path "$KESTRA_ROOT/scripts/lib/prefix.reg")" \
                </dev/null >/dev/null 2>&1
            WINEPREFIX=$tmp/prefix wineserver -w
            touch "$tmp/ready"
            rm -rf "$dir"
            mv "$tmp" "$dir"
        ) 9>"$KESTRA_CACHE/wine-prefix/lock" || die "could not make the Wine prefix template"
    fi
    echo "$dir/prefix"
}

# A Windows path for a Linux one, through the Z: drive every prefix has.
wine_windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

# A clone of the template at $1: the system's DLLs are shared as hard links; the registry and the user's folders,
# which Wine writes, are copies of their own.
wine_clone() {
    local template dest=$1
    template=$(wine_template)
    mkdir -p "$(dirname "$dest")"
    cp -al "$template" "$dest"
    local f
    for f in "$dest"/*.reg; do
        cp --remove-destination "$template/$(basename "$f")" "$f"
    done
    rm -rf "$dest/drive_c/users" "$dest/drive_c/ProgramData"
    cp -a "$template/drive_c/users" "$dest/drive_c/users"
    [ -d "$template/drive_c/ProgramData" ] && cp -a "$template/drive_c/ProgramData" "$dest/drive_c/ProgramData"
    return 0
}
