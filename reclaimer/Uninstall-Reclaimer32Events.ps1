<#
.SYNOPSIS
  Removes the registration of Reclaimer32's event manifest made by
  Install-Reclaimer32Events.ps1, and the files it put in place.

.DESCRIPTION
  Run from an elevated PowerShell prompt:

    powershell -ExecutionPolicy Bypass -File .\Uninstall-Reclaimer32Events.ps1

  The script refuses to run without administrator rights, unregisters the manifest with
  wevtutil um (the copy in the destination folder, or the one beside this script), then deletes
  Reclaimer32Events.dll and the manifest's copy from the destination folder, and the folder
  itself when nothing else is left in it.

.PARAMETER Destination
  The folder given to Install-Reclaimer32Events.ps1.
#>
[CmdletBinding()]
param(
    [string] $Destination = (Join-Path $env:ProgramFiles 'Reclaimer32')
)

Set-StrictMode -Version 3
$ErrorActionPreference = 'Stop'

$ManifestName = 'reclaimer32.man'
$DllName = 'Reclaimer32Events.dll'

$identity = [Security.Principal.WindowsIdentity]::GetCurrent()
$principal = New-Object Security.Principal.WindowsPrincipal($identity)
if (-not $principal.IsInRole([Security.Principal.WindowsBuiltInRole]::Administrator)) {
    [Console]::Error.WriteLine('Removing an event manifest needs administrator rights: run this script from an elevated prompt.')
    exit 5  # ERROR_ACCESS_DENIED
}
$Destination = $ExecutionContext.SessionState.Path.GetUnresolvedProviderPathFromPSPath($Destination)

$targetManifest = Join-Path $Destination $ManifestName
$manifest = $targetManifest
if (-not (Test-Path -LiteralPath $manifest)) { $manifest = Join-Path $PSScriptRoot $ManifestName }
if (-not (Test-Path -LiteralPath $manifest)) { throw "$ManifestName was found neither in $Destination nor beside this script." }

& wevtutil.exe um $manifest
if ($LASTEXITCODE -ne 0) { Write-Warning "wevtutil um ended with exit code $LASTEXITCODE (the manifest may not have been registered)." }

foreach ($file in (Join-Path $Destination $DllName), $targetManifest) {
    if (Test-Path -LiteralPath $file) { Remove-Item -LiteralPath $file -Force }
}
if ((Test-Path -LiteralPath $Destination) -and -not (Get-ChildItem -LiteralPath $Destination -Force)) {
    Remove-Item -LiteralPath $Destination -Force
}
Write-Host "Unregistered the Reclaimer32-HeapReaper provider."
