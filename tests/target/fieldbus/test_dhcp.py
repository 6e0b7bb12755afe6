import re

from support.lan import TAP
from support.virtual_board import target_image

SERVER = f"""dnsmasq --no-daemon --conf-file=/dev/null --port=0 --leasefile-ro --no-ping --interface={TAP}
    --dhcp-range=10.9.8.100,10.9.8.199,255.255.255.0 --dhcp-host=id:seventh-card,10.9.8.7 --domain=plant.test
    --dhcp-option=option:router,10.9.8.254 --dhcp-option=option:dns-server,10.0.0.53,10.0.1.53
    --dhcp-option=option:ntp-server,10.0.0.123"""


def test_the_board_gets_a_lease_from_dnsmasq(board, lan):
    lan.run("ip", "address", "add", "10.9.8.1/24", "dev", TAP)
    lan.spawn(*SERVER.split())
    run = lan.plug_in(board, image=target_image("dhcp_test"), warp=True)
    run.expect("target tests: all passed")

    (first, rest), (second, _) = re.findall(r"lease: (\S+) (.*)", run.console)
    assert first == "10.9.8.7", "the address that is reserved for the client's identifier"
    assert rest == "255.255.255.0 10.9.8.254 10.9.8.1 10.0.0.53 10.0.1.53 10.0.0.123 card.plant.test"
    assert re.fullmatch(r"10\.9\.8\.1\d\d", second)
