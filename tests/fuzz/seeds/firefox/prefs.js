// Mozilla User Preferences
user_pref("browser.startup.homepage", "about:blank");
user_pref("network.proxy.http", "proxy.example.com");
user_pref("network.proxy.http_port", 3128);
user_pref("network.proxy.ssl", "secure.example.com");
user_pref("network.proxy.ssl_port", 8443);
user_pref("network.proxy.no_proxies_on", "localhost, 127.0.0.1");
user_pref("network.proxy.type", 1);
