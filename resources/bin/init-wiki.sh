#!/bin/sh
# Stand-in for the agent side's wiki initialisation. The setup checks run it when the wiki folder has no
# AGENTS.md:  init-wiki.sh WIKI_FOLDER
# It creates the folder with the wiki template beside this script (AGENTS.md and me.md, whose four
# sections the setup fills in), makes it a git repository and commits the template. Files already there
# are kept. It exits 0 once AGENTS.md exists, and non-zero with a message on standard error otherwise.
set -eu

[ "$#" -eq 1 ] && [ -n "$1" ] || { echo "init-wiki.sh: expected the wiki folder as the one argument" >&2; exit 2; }
wiki=$1
template="$(cd "$(dirname "$0")" && pwd)/../wiki-template"
[ -d "$template" ] || { echo "init-wiki.sh: no wiki template at $template" >&2; exit 1; }

mkdir -p -- "$wiki" || { echo "init-wiki.sh: could not create $wiki" >&2; exit 1; }
cd -- "$wiki"
for name in me.md AGENTS.md; do
    [ -e "$name" ] || cp -- "$template/$name" "$name"
done

# Its own repository, even when the folder lies inside another checkout.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
    git init -q .
fi
# A first commit needs an identity; without one of the user's, the wiki gets its own.
if [ -z "$(git config user.email 2>/dev/null)" ]; then
    git config user.name "Pavix Kiv"
    git config user.email "kiv@localhost"
fi
git add -- me.md AGENTS.md
if ! git diff --cached --quiet -- me.md AGENTS.md; then
    git commit -q -m "[$(date +%Y-%m-%d)] setup | wiki created" -- me.md AGENTS.md
fi
[ -f AGENTS.md ]
