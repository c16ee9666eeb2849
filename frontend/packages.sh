#!/usr/bin/env bash
# Installs the page's pinned packages with `npm ci`, unless node_modules
# already holds the packages of this very lock file: node_modules/.installed-lock
# is a copy of the lock file they were installed from. scripts/setup and the
# build both call it, so a fresh clone installs them once.
set -euo pipefail
cd "$(dirname "$0")"
if ! cmp -s package-lock.json node_modules/.installed-lock 2>/dev/null; then
  "${NPM:-npm}" ci --no-audit --no-fund --loglevel=error
  cp package-lock.json node_modules/.installed-lock
fi
