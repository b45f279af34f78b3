"""The stand-in answers a Windows program over HTTPS inside the sandbox, with a certificate the prefix trusts."""

import subprocess


def test_check_login_answers_done_for_the_right_password_and_loginerror_otherwise(service):
    def check(password):
        return subprocess.run(["curl", "-sk", "-d", "login=alice@example.com", "-d", f"pass={password}",
                               "https://localhost/check_login.php"], capture_output=True, text=True).stdout

    assert check("kestra-demo1") == "DONE"
    assert check("wrong-password") == "LOGINERROR"
    assert [e["path"] for e in service.requests("check_login.php")] == ["/check_login.php"] * 2
