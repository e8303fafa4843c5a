#!/bin/sh
# What wixl cannot express, added to the database it built (msibuild, msiinfo of msitools):
# finish-msi.sh MSI
# - the program folder on the system PATH, put in front of it, so that the uninstall takes
#   it out with its separator and leaves the PATH byte for byte as it was;
# - a rebuilt MSI of the same version replaces the one installed (the upgrade rule takes the
#   versions up to this one and this one too), so Apps never shows two entries;
# - InstallLocation in the Apps entry: the folder the programs are in.
set -eu
msi=$1
here=$(dirname "$0")
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v p="$1" '$1 == p {print $2}'; }
upgrade_code=$(property UpgradeCode)
version=$(property ProductVersion)
[ -n "$upgrade_code" ] && [ -n "$version" ] || { echo "finish-msi.sh: $msi has no upgrade code or version" >&2; exit 1; }
msibuild "$msi" -i "$here/Environment.idt" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('WriteEnvironmentStrings', 5200)" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ('$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED')" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')" \
  -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('SetInstallLocation', 1001)"
