#!/usr/bin/env bash
# The configure-time check of the deployment addresses, one row per case:
# expected outcome (ok/fail), a text the failure must show, then -D settings.
set -u
check="$1/cmake/SettingsCheck.cmake"
demo=Dm0ReportKeyForLoopbackTesting01
real=Pr0ductionReportKeyAbcdefghij012
page=http://127.0.0.1:18480/url/p
cfg=http://127.0.0.1:18480/package/kestrel52/PCDownloadCfg.json
rep=https://127.0.0.1:18443/log/log
failures=0
run() {
    local want="$1" text="$2"
    shift 2
    local out status
    out=$(cmake -DKRN_PAGE_URL=$page -DKRN_CONFIG_URL=$cfg -DKRN_REPORT_URL=$rep \
        -DKRN_REPORT_KEY=$demo "$@" -P "$check" 2>&1)
    status=$?
    if { [ "$want" = ok ] && [ $status -ne 0 ]; } ||
       { [ "$want" = fail ] && { [ $status -eq 0 ] || [[ "$out" != *"$text"* ]]; }; }; then
        echo "FAILED: want $want for $* (status $status)"
        echo "$out"
        failures=$((failures + 1))
    fi
}
# The loopback demo settings pass as they are, in every spelling of loopback.
run ok ""
run ok "" -DKRN_CONFIG_URL=http://localhost:1/c.json -DKRN_PAGE_URL=http://[::1]:8/p
run ok "" -DKRN_PAGE_URL=http://127.1.2.3/p -DKRN_REPORT_URL=HTTP://LOCALHOST:9/log/log
# Real hosts over https, with a real key.
run ok "" -DKRN_CONFIG_URL=https://cdn.example.com/c.json -DKRN_PAGE_URL=https://example.com/p \
    -DKRN_REPORT_URL=https://log.example.com/log/log -DKRN_REPORT_KEY=$real
# Plain http to a real host: refused unless allowed.
run fail "KRN_CONFIG_URL (http://cdn.example.com/c.json) is plain http to cdn.example.com" \
    -DKRN_CONFIG_URL=http://cdn.example.com/c.json
run fail "KRN_PAGE_URL (HTTP://127.0.0.1.example.com/p) is plain http" \
    -DKRN_PAGE_URL=HTTP://127.0.0.1.example.com/p
# Spellings a browser reads as another host than a loose reading would: every
# one is refused or read as the browser reads it.
run fail "KRN_PAGE_URL (http://evil.example\\@127.0.0.1/x) holds a backslash" \
    '-DKRN_PAGE_URL=http://evil.example\@127.0.0.1/x'
run fail "holds a backslash" '-DKRN_CONFIG_URL=https://127.0.0.1\.evil.example/c.json'
run fail "carries credentials" -DKRN_PAGE_URL=http://localhost@10.0.0.2:80/p
run fail "carries credentials" -DKRN_PAGE_URL=http://127.0.0.1:80@evil.example/p
run fail "carries credentials" -DKRN_REPORT_URL=http://user@127.0.0.1:9/log/log
run fail "carries credentials" -DKRN_PAGE_URL=http://127.0.0.1%2f@evil.example/p
run fail "is plain http to evil.example" '-DKRN_PAGE_URL=http://evil.example#@127.0.0.1/p'
run fail "is plain http to evil.example" '-DKRN_PAGE_URL=http://evil.example?@127.0.0.1/p'
run fail "holds a backslash, a space" '-DKRN_PAGE_URL=http://127.0.0.1 .evil.example/p'
run fail "holds a backslash, a space" "-DKRN_PAGE_URL=http://127.0.0.1$(printf '\t').evil.example/p"
run fail "reads as a number" -DKRN_PAGE_URL=https://2130706433/p
run fail "reads as a number" -DKRN_PAGE_URL=http://0x7f.0.0.1/p
run fail "reads as a number" -DKRN_PAGE_URL=http://127.000.0.1/p
run fail "reads as a number" -DKRN_PAGE_URL=http://127.0.0.1./p
run fail "is plain http to 127.0.0.256" -DKRN_PAGE_URL=http://127.0.0.256.evil/p
run fail "is plain http to ::ffff:127.0.0.1" -DKRN_PAGE_URL=http://[::ffff:127.0.0.1]/p
run fail "has no valid host" -DKRN_PAGE_URL=http://exa%6dple.com/p
run fail "has no valid host" -DKRN_PAGE_URL=http:///p
run fail "has a port above 65535" -DKRN_PAGE_URL=http://127.0.0.1:65536/p
run fail "is not an http or https address" -DKRN_PAGE_URL=http:/127.0.0.1/p
run fail "is not an http or https address" -DKRN_PAGE_URL=http:127.0.0.1/p
run fail "is plain http to 192.168.1.5" -DKRN_REPORT_URL=http://192.168.1.5/log/log \
    -DKRN_REPORT_KEY=$real
run ok "" -DKRN_CONFIG_URL=http://cdn.example.com/c.json -DKRN_ALLOW_PLAIN_HTTP=ON
# Other schemes never.
run fail "KRN_CONFIG_URL (file:///etc/passwd) is not an http or https address" \
    -DKRN_CONFIG_URL=file:///etc/passwd
run fail "is not an http or https address" -DKRN_PAGE_URL=ftp://127.0.0.1/p -DKRN_ALLOW_PLAIN_HTTP=ON
# A real report server with the demo signing constant.
run fail "KRN_REPORT_KEY is the demo constant" -DKRN_REPORT_URL=https://log.example.com/log/log
run ok "" -DKRN_REPORT_URL=https://log.example.com/log/log -DKRN_REPORT_KEY=$real
exit $((failures > 0))
