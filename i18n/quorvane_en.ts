<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AttemptOutcome</name>
    <message>
        <source>网址无效</source>
        <translation>Invalid URL</translation>
    </message>
    <message>
        <source>找不到域名</source>
        <translation>Domain not found</translation>
    </message>
    <message>
        <source>连接被拒绝</source>
        <translation>Connection refused</translation>
    </message>
    <message>
        <source>连接超时</source>
        <translation>Connection timed out</translation>
    </message>
    <message>
        <source>等待数据超时</source>
        <translation>Timed out waiting for data</translation>
    </message>
    <message>
        <source>总时间超时</source>
        <translation>Total time ran out</translation>
    </message>
    <message>
        <source>TLS 失败</source>
        <translation>TLS failed</translation>
    </message>
    <message>
        <source>代理失败</source>
        <translation>Proxy failed</translation>
    </message>
    <message>
        <source>响应头不完整</source>
        <translation>Incomplete response headers</translation>
    </message>
    <message>
        <source>响应头过慢</source>
        <translation>Response headers too slow</translation>
    </message>
    <message>
        <source>跳转到非网页地址</source>
        <translation>Redirected to a non-web address</translation>
    </message>
    <message>
        <source>连接中断</source>
        <translation>Connection lost</translation>
    </message>
    <message>
        <source>已取消</source>
        <translation>Cancelled</translation>
    </message>
    <message>
        <source>：网站限制了访问频率</source>
        <translation>: the site limits how often it may be asked</translation>
    </message>
    <message>
        <source>连接超时（5 秒内未连上）</source>
        <translation>Connection timed out (not connected within 5 s)</translation>
    </message>
    <message>
        <source>等待数据超时（5 秒无数据）</source>
        <translation>Timed out waiting for data (no data for 5 s)</translation>
    </message>
    <message>
        <source>总时间超时（30 秒内未收到完整响应头）</source>
        <translation>Total time ran out (no complete response headers within 30 s)</translation>
    </message>
    <message>
        <source>响应头过慢（10 秒内未传完）</source>
        <translation>Response headers too slow (not complete within 10 s)</translation>
    </message>
    <message>
        <source>（%1）</source>
        <translation> (%1)</translation>
    </message>
    <message>
        <source>：</source>
        <translation>: </translation>
    </message>
    <message>
        <source>，最终网址 </source>
        <translation>, final URL </translation>
    </message>
    <message>
        <source>证书尚未生效</source>
        <translation>the certificate is not yet valid</translation>
    </message>
    <message>
        <source>证书已过期</source>
        <translation>the certificate has expired</translation>
    </message>
    <message>
        <source>证书是自签名的，不受信任</source>
        <translation>the certificate is self-signed and not trusted</translation>
    </message>
    <message>
        <source>证书的签发者不受信任</source>
        <translation>the certificate&apos;s issuer is not trusted</translation>
    </message>
    <message>
        <source>证书与域名不符</source>
        <translation>the certificate does not match the domain name</translation>
    </message>
    <message>
        <source>无法创建 HTTP 客户端</source>
        <translation>cannot create the HTTP client</translation>
    </message>
    <message>
        <source>代理服务器要求身份验证</source>
        <translation>the proxy server requires authentication</translation>
    </message>
    <message>
        <source>找不到代理服务器</source>
        <translation>proxy server not found</translation>
    </message>
    <message>
        <source>无法连接代理服务器</source>
        <translation>cannot connect to the proxy server</translation>
    </message>
    <message>
        <source>连接代理服务器超时</source>
        <translation>connecting to the proxy server timed out</translation>
    </message>
    <message>
        <source>代理服务器拒绝转发（HTTP %1）</source>
        <translation>the proxy server refused to forward (HTTP %1)</translation>
    </message>
    <message>
        <source>代理服务器拒绝了用户名或认证方式</source>
        <translation>the proxy server rejected the user name or the authentication method</translation>
    </message>
    <message>
        <source>与代理服务器握手失败</source>
        <translation>the handshake with the proxy server failed</translation>
    </message>
    <message>
        <source>TLS 握手未完成</source>
        <translation>the TLS handshake did not complete</translation>
    </message>
    <message>
        <source>服务器没有返回任何数据</source>
        <translation>the server returned no data</translation>
    </message>
    <message>
        <source>代理服务器地址为空</source>
        <translation>the proxy server address is empty</translation>
    </message>
    <message>
        <source>代理端口 %1 不在 1 到 65535 之间</source>
        <translation>the proxy port %1 is not between 1 and 65535</translation>
    </message>
    <message>
        <source>代理服务器地址不是主机名</source>
        <translation>the proxy server address is not a host name</translation>
    </message>
    <message>
        <source>域名已停放或待售</source>
        <translation>Domain parked or for sale</translation>
    </message>
    <message>
        <source>页面不存在（软 404）</source>
        <translation>Page does not exist (soft 404)</translation>
    </message>
    <message>
        <source>可疑：深层链接被跳转到首页（最终网址 %1）</source>
        <translation>Suspect: deep link sent to the home page (final URL %1)</translation>
    </message>
    <message>
        <source>需要登录（HTTP %1）</source>
        <translation>Login required (HTTP %1)</translation>
    </message>
    <message>
        <source>暂时不可用（HTTP %1）</source>
        <translation>Temporarily unavailable (HTTP %1)</translation>
    </message>
    <message>
        <source>拒绝自动访问（HTTP %1）</source>
        <translation>Automated access refused (HTTP %1)</translation>
    </message>
    <message>
        <source>等待响应超时</source>
        <translation>Timed out waiting for a response</translation>
    </message>
    <message>
        <source>重定向次数过多</source>
        <translation>Too many redirects</translation>
    </message>
    <message>
        <source>等待响应超时（20 秒内没有响应）</source>
        <translation>Timed out waiting for a response (no response within 20 s)</translation>
    </message>
</context>
<context>
    <name>BookmarkFile</name>
    <message>
        <source>文件夹</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>管道、设备或套接字</source>
        <translation>a pipe, device or socket</translation>
    </message>
    <message>
        <source>“%1”是%2，不是书签文件</source>
        <translation>“%1” is %2, not a bookmark file</translation>
    </message>
    <message>
        <source>无法打开文件“%1”：%2</source>
        <translation>Cannot open the file “%1”: %2</translation>
    </message>
    <message>
        <source>读取文件“%1”时出错，导入已取消：%2</source>
        <translation>Reading the file “%1” failed; the import was cancelled: %2</translation>
    </message>
    <message>
        <source>变短了</source>
        <translation>got shorter</translation>
    </message>
    <message>
        <source>变长了</source>
        <translation>got longer</translation>
    </message>
    <message>
        <source>被改写了</source>
        <translation>was rewritten</translation>
    </message>
    <message>
        <source>文件“%1”在读取过程中%2，导入已取消。请等写入它的程序完成后再导入</source>
        <translation>The file “%1” %2 while it was being read; the import was cancelled. Import it again once the program writing it has finished</translation>
    </message>
</context>
<context>
    <name>BookmarkWriter</name>
    <message>
        <source>无法创建文件“%1”：%2</source>
        <translation>Cannot create the file “%1”: %2</translation>
    </message>
    <message>
        <source>无法写入文件“%1”，原有的文件没有改动：%2</source>
        <translation>Cannot write the file “%1”; the file already there is unchanged: %2</translation>
    </message>
    <message>
        <source>无法写入文件“%1”：%2</source>
        <translation>Cannot write the file “%1”: %2</translation>
    </message>
    <message>
        <source>不能保存到“%1”：这是本程序的%2，请另选一个文件</source>
        <translation>Cannot save to “%1”: it is this program&apos;s %2. Please choose another file</translation>
    </message>
</context>
<context>
    <name>CheckRun</name>
    <message>
        <source>检测被取消 总耗时 %1</source>
        <translation>Check cancelled after %1</translation>
    </message>
    <message>
        <source>检测完成 总耗时 %1</source>
        <translation>Check finished in %1</translation>
    </message>
    <message>
        <source>检测 %1</source>
        <translation>Checking %1</translation>
    </message>
    <message>
        <source>，%1 个非网页链接未检测</source>
        <translation>, %1 links that are not web links not checked</translation>
    </message>
    <message>
        <source>（未填写）</source>
        <translation>(not filled in)</translation>
    </message>
    <message>
        <source>检测已停止：代理服务器 %1 无法使用 总耗时 %2</source>
        <translation>Check stopped: the proxy server %1 cannot be used, after %2</translation>
    </message>
    <message>
        <source>代理服务器 %1 已有 %2 次无法使用（最近一次：%3），检测已停止。
因代理失败而未能检测的链接都没有被勾选。</source>
        <translation>The proxy server %1 could not be used %2 times (last: %3); the check was stopped.
No link left unchecked because of the proxy was ticked.</translation>
    </message>
    <message>
        <source>检测已停止：网络似乎不可用 总耗时 %1</source>
        <translation>Check stopped: the network seems to be down, after %1</translation>
    </message>
    <message>
        <source>不是网页链接（%1:），未检测</source>
        <translation>Not a web link (%1:), not checked</translation>
    </message>
    <message>
        <source>，%1 个可疑链接</source>
        <translation>, %1 suspect links</translation>
    </message>
</context>
<context>
    <name>ChromiumBookmarks</name>
    <message>
        <source>JSON 在第 %1 字节处出错（%2）</source>
        <translation>the JSON is broken at byte %1 (%2)</translation>
    </message>
    <message>
        <source>缺少书签栏或其他书签</source>
        <translation>the bookmarks bar or the other bookmarks are missing</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>用法：quorvane [选项] [文件]

整理浏览器导出的书签：在文件夹树和链接表中显示书签，找出重复的链接，
检测每个链接是否有效，删除失效链接并把整理后的书签另存为新文件。

参数：
  文件           启动时打开的书签文件（浏览器导出的 HTML 书签文件）
                 给出几个文件时合并为一份：工具栏与工具栏、同一路径的文件夹合并

选项：
  -h, --help     显示本帮助并退出
  -v, --version  显示版本并退出

没有显示器时可用命令行程序 quorvane-cli 做同样的工作（quorvane-cli --help）。
</source>
        <translation>Usage: quorvane [options] [FILE]

Cleans up a web browser&apos;s exported bookmarks: shows them in a folder tree and a link grid,
finds the links that occur more than once, checks whether every link still works, removes
the dead links and saves the cleaned bookmarks as a new file.

Arguments:
  FILE           a bookmark file to open at start (the HTML file a browser exports)
                 several FILEs are merged into one: toolbar with toolbar, folders
                 with the same path into one

Options:
  -h, --help     show this help and exit
  -v, --version  show the version and exit

Without a display, the command-line program quorvane-cli does the same work (quorvane-cli --help).
</translation>
    </message>
</context>
<context>
    <name>DeadLinkFile</name>
    <message>
        <source>“%1”不是可以读取的书签文件（%2），它旁边也没有可用的文件名</source>
        <translation>“%1” is not a bookmark file that can be read (%2), and there is no free name beside it</translation>
    </message>
</context>
<context>
    <name>DeadLinkRemoval</name>
    <message>
        <source>失效链接已保存在 %1 中</source>
        <translation>Dead links saved in %1</translation>
    </message>
    <message>
        <source>“%1”不是可以读取的书签文件（%2），没有改动它；失效链接已另存在 %3 中</source>
        <translation>“%1” is not a bookmark file that can be read (%2) and was left as it was; the dead links were saved in %3 instead</translation>
    </message>
</context>
<context>
    <name>DuplicateGridModel</name>
    <message>
        <source>选择</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>类别</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>差异</source>
        <translation>Difference</translation>
    </message>
    <message>
        <source>近似组 %1</source>
        <translation>Near group %1</translation>
    </message>
    <message>
        <source>仅%1不同</source>
        <translation>Differs in %1 only</translation>
    </message>
    <message>
        <source>协议</source>
        <translation>scheme</translation>
    </message>
    <message>
        <source>www 前缀</source>
        <translation>www prefix</translation>
    </message>
    <message>
        <source>末尾斜杠</source>
        <translation>trailing slash</translation>
    </message>
    <message>
        <source>默认端口</source>
        <translation>default port</translation>
    </message>
    <message>
        <source>主机名大小写</source>
        <translation>host case</translation>
    </message>
    <message>
        <source>空查询或片段</source>
        <translation>empty query or fragment</translation>
    </message>
    <message>
        <source>index 页</source>
        <translation>index page</translation>
    </message>
    <message>
        <source>追踪参数</source>
        <translation>tracking parameters</translation>
    </message>
    <message>
        <source>%1不同</source>
        <translation>Differs in %1</translation>
    </message>
    <message>
        <source>、</source>
        <translation>, </translation>
    </message>
</context>
<context>
    <name>FirefoxPlaces</name>
    <message>
        <source>缺少表 %1，不是 Firefox 的书签库</source>
        <translation>the table %1 is missing, so this is not a Firefox bookmark store</translation>
    </message>
    <message>
        <source>缺少书签根目录</source>
        <translation>the bookmark roots are missing</translation>
    </message>
    <message>
        <source>无法复制书签库“%1”：%2</source>
        <translation>Cannot copy the bookmark store “%1”: %2</translation>
    </message>
    <message>
        <source>不是普通文件</source>
        <translation>not a regular file</translation>
    </message>
</context>
<context>
    <name>LinkGridModel</name>
    <message>
        <source>选择</source>
        <translation>Pick</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>网址</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>检测1</source>
        <translation>Try 1</translation>
    </message>
    <message>
        <source>检测2</source>
        <translation>Try 2</translation>
    </message>
    <message>
        <source>检测3</source>
        <translation>Try 3</translation>
    </message>
    <message>
        <source>行: %1   列:%2</source>
        <translation>Row: %1   Col: %2</translation>
    </message>
    <message>
        <source>已永久迁移到 %1</source>
        <translation>Moved permanently to %1</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>不保存</source>
        <translation>Don&apos;t Save</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>ParseWarning</name>
    <message>
        <source>文件在第 %1 行第 %2 列开始的标记中结束，可能被截断了，最后的书签可能缺失</source>
        <translation>The file ends inside the tag that starts at line %1, column %2: it may be cut off, and its last bookmark may be missing</translation>
    </message>
    <message>
        <source>文件在第 %1 行第 %2 列开始的标记的属性值中结束，可能被截断了，最后的书签可能缺失</source>
        <translation>The file ends inside an attribute value of the tag that starts at line %1, column %2: it may be cut off, and its last bookmark may be missing</translation>
    </message>
    <message>
        <source>文件在第 %1 行第 %2 列开始的注释中结束，可能被截断了，后面的书签可能缺失</source>
        <translation>The file ends inside the comment that starts at line %1, column %2: it may be cut off, and the bookmarks after it may be missing</translation>
    </message>
    <message>
        <source>文件在第 %1 行第 %2 列开始的书签的标题中结束，可能被截断了，这个标题可能不完整</source>
        <translation>The file ends inside the title of the bookmark that starts at line %1, column %2: it may be cut off, and the title may be incomplete</translation>
    </message>
    <message>
        <source>文件中有 %1 个字节不符合它声明的字符集，已被替换为“�”</source>
        <translation>%1 bytes of the file are not valid in the character set it declares and were replaced by “�”</translation>
    </message>
    <message>
        <source>文件中没有任何书签（链接或文件夹），它可能不是浏览器导出的书签文件</source>
        <translation>The file holds no bookmark (no link and no folder): it may not be a bookmark file exported by a browser</translation>
    </message>
</context>
<context>
    <name>ProxySettings</name>
    <message>
        <source>已填写代理服务器，但代理端口为空</source>
        <translation>A proxy server is filled in, but its port is empty</translation>
    </message>
    <message>
        <source>代理端口“%1”不是有效的整数</source>
        <translation>The proxy port “%1” is not a whole number</translation>
    </message>
    <message>
        <source>代理端口 %1 不在 1 到 65535 之间</source>
        <translation>The proxy port %1 is not between 1 and 65535</translation>
    </message>
</context>
<context>
    <name>SaveAs</name>
    <message>
        <source>%1 个有效书签已保存在 %2 文件中.</source>
        <translation>%1 valid bookmarks saved in %2.</translation>
    </message>
</context>
<context>
    <name>SqliteQuery</name>
    <message>
        <source>磁盘已满，无法写入书签库“%1”，刚才的操作没有生效。请腾出磁盘空间后再试 (%2)</source>
        <translation>The disk is full: the bookmark store “%1” cannot be written and the last action had no effect. Free some disk space and try again (%2)</translation>
    </message>
    <message>
        <source>书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane），等候后仍未释放。请关闭那个程序后再试 (%2)</source>
        <translation>The bookmark store “%1” is held by another program (most likely another Quorvane that is running) and was not released in time. Close that program and try again (%2)</translation>
    </message>
    <message>
        <source>读写书签库“%1”时出错 (%2)</source>
        <translation>Reading or writing the bookmark store “%1” failed (%2)</translation>
    </message>
    <message>
        <source>书签库“%1”已损坏 (%2)</source>
        <translation>The bookmark store “%1” is damaged (%2)</translation>
    </message>
    <message>
        <source>书签库“%1”不能写入 (%2)</source>
        <translation>The bookmark store “%1” cannot be written (%2)</translation>
    </message>
    <message>
        <source>无法打开书签库“%1” (%2)</source>
        <translation>Cannot open the bookmark store “%1” (%2)</translation>
    </message>
</context>
<context>
    <name>StoreClaim</name>
    <message>
        <source>（进程号 %1）</source>
        <translation> (process %1)</translation>
    </message>
    <message>
        <source>书签库“%1”正被另一个正在运行的 Quorvane 占用%2。为免两边的书签互相改乱，本程序这次不打开书签库，无法导入书签；请关闭那个 Quorvane 后重新启动本程序</source>
        <translation>The bookmark store “%1” is in use by another running Quorvane%2. So that the two do not mix up each other&apos;s bookmarks, this program leaves the store closed this time and cannot import bookmarks; close that Quorvane and start this program again</translation>
    </message>
    <message>
        <source>无法打开书签库“%1”：没有权限在它旁边创建锁文件“%2”</source>
        <translation>Cannot open the bookmark store “%1”: no permission to create the lock file “%2” beside it</translation>
    </message>
    <message>
        <source>无法打开书签库“%1”：无法创建锁文件“%2”</source>
        <translation>Cannot open the bookmark store “%1”: cannot create the lock file “%2”</translation>
    </message>
</context>
<context>
    <name>StoreItems</name>
    <message>
        <source>无法读取浏览器书签“%1”：%2</source>
        <translation>Cannot read the browser bookmarks “%1”: %2</translation>
    </message>
</context>
<context>
    <name>TDataModule1</name>
    <message>
        <source>书签库“%1”正被另一个程序占用（多半是另一个正在运行的 Quorvane）。在它关闭之前，本程序无法导入书签</source>
        <translation>The bookmark store “%1” is held by another program (most likely another Quorvane that is running). Until it is closed, this program cannot import bookmarks</translation>
    </message>
    <message>
        <source>书签库“%1”无法使用（%2），已改名为“%3”保留，并新建了一个空的书签库</source>
        <translation>The bookmark store “%1” could not be used (%2); it was kept as “%3” and a new, empty store was made</translation>
    </message>
    <message>
        <source>表 favorites 缺少列 </source>
        <translation>the table favorites lacks the columns </translation>
    </message>
    <message>
        <source>书签库“%1”已损坏，也无法改名保留 (%2)</source>
        <translation>The bookmark store “%1” is damaged and could not be kept under another name (%2)</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>浏览当前网址</source>
        <translation>Preview this link</translation>
    </message>
    <message>
        <source>文件操作区</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>书签文件</source>
        <translation>Bookmark file</translation>
    </message>
    <message>
        <source>可以点击右边按钮打开或拖动书签文件到界面以加载书签</source>
        <translation>Open a bookmark file with the button on the right, or drop one on the window</translation>
    </message>
    <message>
        <source>检测有效性</source>
        <translation>Check links</translation>
    </message>
    <message>
        <source>删除失效链</source>
        <translation>Remove dead</translation>
    </message>
    <message>
        <source>另存为</source>
        <translation>Save as</translation>
    </message>
    <message>
        <source>总记录数:</source>
        <translation>Links:</translation>
    </message>
    <message>
        <source>有效数:</source>
        <translation>Valid:</translation>
    </message>
    <message>
        <source>失效数:</source>
        <translation>Dead:</translation>
    </message>
    <message>
        <source>代理服务器</source>
        <translation>Proxy server</translation>
    </message>
    <message>
        <source>代理类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>HTTP 代理</source>
        <translation>HTTP proxy</translation>
    </message>
    <message>
        <source>Socks5 代理</source>
        <translation>SOCKS5 proxy</translation>
    </message>
    <message>
        <source>IP地址</source>
        <translation>Host</translation>
    </message>
    <message>
        <source>不使用代理请留空</source>
        <translation>Leave empty for no proxy</translation>
    </message>
    <message>
        <source>端 口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>用 户</source>
        <translation>User</translation>
    </message>
    <message>
        <source>没有请留空</source>
        <translation>Leave empty for none</translation>
    </message>
    <message>
        <source>口 令</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>检测区</source>
        <translation>Bookmarks</translation>
    </message>
    <message>
        <source>浏览区</source>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Quorvane V2.2 · 书签整理工具</source>
        <translation>Quorvane V2.2 · bookmark cleaner</translation>
    </message>
    <message>
        <source> 已解析 %1 个书签</source>
        <translation> Read %1 bookmarks</translation>
    </message>
    <message>
        <source>已读入 %1 个链接：%2</source>
        <translation>Read %1 links: %2</translation>
    </message>
    <message>
        <source>，</source>
        <translation>, </translation>
    </message>
    <message>
        <source>没有勾选的链接</source>
        <translation>No link is ticked</translation>
    </message>
    <message>
        <source>没有可保存的书签</source>
        <translation>There are no bookmarks to save</translation>
    </message>
    <message>
        <source>index.html</source>
        <comment>the file name of the page shown when a preview fails</comment>
        <translation>index_en.html</translation>
    </message>
    <message>
        <source>失效链接文件</source>
        <translation>dead-link file</translation>
    </message>
    <message>
        <source>程序文件</source>
        <translation>program file</translation>
    </message>
    <message>
        <source>书签库</source>
        <translation>bookmark store</translation>
    </message>
    <message>
        <source>保存检测报告…</source>
        <translation>Save the check report…</translation>
    </message>
    <message>
        <source>检测报告已保存到 %1</source>
        <translation>Check report saved to %1</translation>
    </message>
    <message>
        <source>网络似乎不可用…

最近 %1 个不同的网站都没有任何响应，可能是网络断开了，而不是这些网站失效了。
继续检测并勾选这些链接，还是停止检测、不勾选它们？</source>
        <translation>The network seems to be down…

The last %1 different sites gave no answer at all; the network may be disconnected rather than these sites dead.
Go on checking and tick these links, or stop checking and leave them unticked?</translation>
    </message>
    <message>
        <source>继续并勾选</source>
        <translation>Go on and tick</translation>
    </message>
    <message>
        <source>停止，不勾选</source>
        <translation>Stop, do not tick</translation>
    </message>
    <message>
        <source>“%1”已导入，但有可疑之处：</source>
        <translation>“%1” was imported, but looks doubtful:</translation>
    </message>
    <message>
        <source>书签库的锁文件</source>
        <translation>bookmark store&apos;s lock file</translation>
    </message>
    <message>
        <source>勾选可疑链接</source>
        <translation>Tick suspect links</translation>
    </message>
    <message>
        <source>已勾选 %1 个可疑链接</source>
        <translation>Ticked %1 suspect links</translation>
    </message>
    <message>
        <source>对“%1”的改动（删除的重复项或失效链接）还没有保存。

要先保存吗？</source>
        <translation>The changes to “%1” (deleted duplicates or dead links) have not been saved.

Save them first?</translation>
    </message>
    <message>
        <source>没有可检测的链接</source>
        <translation>There are no links to check</translation>
    </message>
    <message>
        <source>删除 %1 个勾选的链接？</source>
        <translation>Remove %1 ticked links?</translation>
    </message>
    <message>
        <source>同时删除 %1 个因此变空的文件夹</source>
        <translation>Also remove the folders this leaves empty (%1)</translation>
    </message>
    <message>
        <source>停止检测</source>
        <translation>Stop check</translation>
    </message>
    <message>
        <source>检测此文件夹</source>
        <translation>Check This Folder</translation>
    </message>
    <message>
        <source>只重新检测未定的链接</source>
        <translation>Check Undecided Links Again</translation>
    </message>
    <message>
        <source>失效链接文件在删除之后又被改动过，撤销没有从中取出这些链接：%1</source>
        <translation>The dead-link file was changed after the removal, so undo did not take these links out of it: %1</translation>
    </message>
    <message>
        <source>已撤销：%1 个链接已恢复</source>
        <translation>Undone: %1 links restored</translation>
    </message>
    <message>
        <source>文件(&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开…</source>
        <translation>Open…</translation>
    </message>
    <message>
        <source>最近打开的文件</source>
        <translation>Recent Files</translation>
    </message>
    <message>
        <source>另存为…</source>
        <translation>Save As…</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>编辑(&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>全选</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>全不选</source>
        <translation>Select None</translation>
    </message>
    <message>
        <source>反选</source>
        <translation>Invert Selection</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>检测(&amp;C)</source>
        <translation>&amp;Check</translation>
    </message>
    <message>
        <source>开始/停止</source>
        <translation>Start/Stop Check</translation>
    </message>
    <message>
        <source>删除失效链接</source>
        <translation>Remove Dead Links</translation>
    </message>
    <message>
        <source>帮助(&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于 Quorvane</source>
        <translation>About Quorvane</translation>
    </message>
    <message>
        <source>文件“%1”已不存在，已从最近打开的文件中移除。</source>
        <translation>The file “%1” no longer exists; it has been removed from the recent files.</translation>
    </message>
    <message>
        <source>已勾选 %1 个链接</source>
        <translation>Ticked %1 links</translation>
    </message>
    <message>
        <source>整理浏览器导出的书签：查找重复项，检测每个链接，删除失效链接。</source>
        <translation>Cleans up exported browser bookmarks: finds duplicates, checks every link, removes dead links.</translation>
    </message>
    <message>
        <source>许可证：GNU 通用公共许可证第 3 版或（由你选择）任何更新的版本（GPL-3.0-or-later）。</source>
        <translation>Licence: GNU General Public License, version 3 or (at your option) any later version (GPL-3.0-or-later).</translation>
    </message>
    <message>
        <source>使用的库：</source>
        <translation>Libraries used:</translation>
    </message>
    <message>
        <source>保存检测报告…</source>
        <comment>menu bar</comment>
        <translation>Save Check Report…</translation>
    </message>
    <message>
        <source>勾选可疑链接</source>
        <comment>menu bar</comment>
        <translation>Tick Suspect Links</translation>
    </message>
    <message>
        <source>撤销删除</source>
        <translation>Undo Removal</translation>
    </message>
    <message>
        <source>已勾选 %1 个可疑链接（其中 %2 个未显示）</source>
        <translation>Ticked %1 suspect links (%2 of them hidden by the filter)</translation>
    </message>
    <message>
        <source>显示 %1 / %2 行</source>
        <translation>Shown: %1 / %2</translation>
    </message>
    <message>
        <source>删除 %1 个勾选的链接（其中 %2 个未显示）？</source>
        <translation>Remove %1 ticked links (%2 of them hidden by the filter)?</translation>
    </message>
    <message>
        <source>筛选：标题、网址或文件夹包含…</source>
        <translation>Filter: title, URL or folder contains…</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>有效</source>
        <translation>Valid</translation>
    </message>
    <message>
        <source>失效</source>
        <translation>Dead</translation>
    </message>
    <message>
        <source>可疑</source>
        <translation>Suspect</translation>
    </message>
    <message>
        <source>未定</source>
        <translation>Undecided</translation>
    </message>
    <message>
        <source>未检测</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>更新已迁移的网址</source>
        <translation>Update Moved URLs</translation>
    </message>
    <message>
        <source>已更新 %1 个已迁移的网址</source>
        <translation>Updated %1 moved URLs</translation>
    </message>
    <message>
        <source>已撤销：%1 个网址已改回</source>
        <translation>Undone: %1 URLs changed back</translation>
    </message>
</context>
<context>
    <name>Tfrmdup</name>
    <message>
        <source>重复项列表</source>
        <translation>Duplicates</translation>
    </message>
    <message>
        <source>删除重复项</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>不删除</source>
        <translation>Keep all</translation>
    </message>
</context>
</TS>
