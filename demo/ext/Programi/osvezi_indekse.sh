#!/bin/sh
# Demo program run after an update: recomputes index statistics (nothing to do here).
echo "osvezi_indekse: gotovo"
